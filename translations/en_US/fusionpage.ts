<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>PointCloudFusionPage</name>
    <message>
        <source>点云融合</source>
        <translation>Point Cloud Fusion</translation>
    </message>
    <message>
        <source>融合方式</source>
        <translation>Fusion Mode</translation>
    </message>
    <message>
        <source>精细融合</source>
        <translation>Fine Fusion</translation>
    </message>
    <message>
        <source>标准</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>点距</source>
        <translation>Point Spacing</translation>
    </message>
    <message>
        <source>自动清除标记点孔洞</source>
        <translation>Auto-clear marker holes</translation>
    </message>
    <message>
        <source>孔洞直径调节</source>
        <translation>Hole diameter</translation>
    </message>
    <message>
        <source>融合优化</source>
        <translation>Fusion Optimization</translation>
    </message>
    <message>
        <source>优化</source>
        <translation>Optimize</translation>
    </message>
    <message>
        <source>推荐</source>
        <translation>Recommended</translation>
    </message>
    <message>
        <source>高级是指拟合融合，融合时间较长，输出的点云拓扑质量较好。适用于具有不规则表面或较高细节要求的模型。标准是指体素融合，融合时间较短。适用于点云数据较大或需要进行快速处理的场景</source>
        <translation>Fine fusion fits the surface: it takes longer and gives a point cloud of better topology, for models with irregular surfaces or fine detail. Standard fusion works in voxels: it is quicker, for large point clouds or when speed matters.</translation>
    </message>
    <message>
        <source>查看使用手册&gt;</source>
        <translation>View the manual &gt;</translation>
    </message>
    <message>
        <source>点距提示</source>
        <translation>The spacing of the fused points. A smaller point spacing keeps finer detail but makes the fusion slower and the point cloud larger.</translation>
    </message>
    <message>
        <source>对于具有复杂几何特征的物体，通过融合优化可以显著提升细节表现。而对于平面或薄壁等几何特征较少的物体，如果优化后效果不佳，建议撤销该操作</source>
        <translation>For objects with complex geometry, fusion optimization brings out detail markedly. For planes, thin walls and other objects with few features, undo it if the result is poor.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>点云融合成功</source>
        <translation>Point cloud fusion succeeded</translation>
    </message>
    <message>
        <source>点云融合失败</source>
        <translation>Point cloud fusion failed</translation>
    </message>
    <message>
        <source>当前设置点距过小，会导致处理时间长</source>
        <translation>The point spacing of %1 mm is very small; processing will take long</translation>
    </message>
    <message>
        <source>正在覆盖已编辑的点云模型</source>
        <translation>Overwriting the edited point cloud model</translation>
    </message>
</context>
</TS>

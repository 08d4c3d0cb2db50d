<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>QuickEditPage</name>
    <message>
        <source>一键处理</source>
        <translation>Quick Edit</translation>
    </message>
    <message>
        <source>点云融合</source>
        <translation>Point cloud fusion</translation>
    </message>
    <message>
        <source>构网</source>
        <translation>Meshing</translation>
    </message>
    <message>
        <source>网格边长</source>
        <translation>Mesh edge length</translation>
    </message>
    <message>
        <source>一键处理效果是根据扫描数据推荐获得，如需更精细处理效果请手动调整参数</source>
        <translation>One-click results use parameters recommended from the scan data. For finer results, adjust the parameters by hand.</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>贴 图</source>
        <translation>Texture</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>当前设置点距过小，会导致处理时间长</source>
        <translation>The point spacing of %1 mm is very small; processing will take long</translation>
    </message>
    <message>
        <source>点击“确定”将覆盖已编辑模型</source>
        <translation>Applying will overwrite the edited model</translation>
    </message>
    <message>
        <source>点击“确定”将覆盖已编辑模型，覆盖后不可撤销</source>
        <translation>Click “OK” to overwrite the edited model. This cannot be undone.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>一键处理中…</source>
        <translation>Quick editing…</translation>
    </message>
    <message>
        <source>正在处理</source>
        <translation>Processing</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>预估剩余时间</source>
        <translation>Estimated time remaining</translation>
    </message>
    <message>
        <source>点云融合成功</source>
        <translation>Point cloud fusion succeeded</translation>
    </message>
    <message>
        <source>构网成功</source>
        <translation>Meshing succeeded</translation>
    </message>
    <message>
        <source>贴图生成成功</source>
        <translation>Texture generated</translation>
    </message>
    <message>
        <source>点云融合失败</source>
        <translation>Point cloud fusion failed</translation>
    </message>
    <message>
        <source>构网失败</source>
        <translation>Meshing failed</translation>
    </message>
    <message>
        <source>贴图生成失败</source>
        <translation>Texture generation failed</translation>
    </message>
    <message>
        <source>纹理贴图</source>
        <translation>Texture mapping</translation>
    </message>
    <message>
        <source>网格顶点色</source>
        <translation>Mesh vertex colours</translation>
    </message>
    <message>
        <source>彩色照片</source>
        <translation>Colour photos</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameters</translation>
    </message>
</context>
<context>
    <name>TexturePage</name>
    <message>
        <source>贴图</source>
        <translation>Texture</translation>
    </message>
    <message>
        <source>纹理贴图</source>
        <translation>Texture mapping</translation>
    </message>
    <message>
        <source>纹理展开</source>
        <translation>Texture unwrapping</translation>
    </message>
    <message>
        <source>彩色照片</source>
        <translation>Colour photos</translation>
    </message>
    <message>
        <source>网格顶点色</source>
        <translation>Mesh vertex colours</translation>
    </message>
    <message>
        <source>图集展开</source>
        <translation>Atlas unwrapping</translation>
    </message>
    <message>
        <source>连续展开</source>
        <translation>Continuous unwrapping</translation>
    </message>
    <message>
        <source>正在覆盖已编辑的贴图模型</source>
        <translation>Overwriting the edited textured model</translation>
    </message>
    <message>
        <source>生成贴图</source>
        <translation>Generate texture</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>预估剩余时间</source>
        <translation>Estimated time remaining</translation>
    </message>
    <message>
        <source>贴图生成成功</source>
        <translation>Texture generated</translation>
    </message>
    <message>
        <source>贴图生成失败</source>
        <translation>Texture generation failed</translation>
    </message>
</context>
</TS>

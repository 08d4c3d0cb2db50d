<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>GuideView</name>
    <message>
        <source>完成1</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>下一步</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>点击可导出已完成编辑的模型</source>
        <translation>Click to export the edited model</translation>
    </message>
    <message>
        <source>点击立即开始扫描</source>
        <translation>Click to start scanning now</translation>
    </message>
    <message>
        <source>深度相机中，蓝色为欠曝光，红色为过曝，请注意调节</source>
        <translation>In the depth camera, blue means under-exposed and red over-exposed; please adjust</translation>
    </message>
    <message>
        <source>暂停后，在工具栏可处理扫描后的数据</source>
        <translation>After pausing, the scanned data can be processed in the toolbar</translation>
    </message>
    <message>
        <source>扫描完成的模型需到「编辑」中进行点云融合</source>
        <translation>A finished scan must be fused into a point cloud under Edit</translation>
    </message>
    <message>
        <source>完成融合、构网、贴图后可在渲染模式中查看相应的模型状态</source>
        <translation>After fusion, meshing and texturing, the model states can be viewed in render mode</translation>
    </message>
</context>
</TS>

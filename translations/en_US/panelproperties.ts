<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<!-- The project panel's property area. -->
<context>
    <name>ProjectPanel</name>
    <message>
        <source>工程名称</source>
        <translation>Project Name</translation>
    </message>
    <message>
        <source>最后修改时间1</source>
        <translation>Last modified</translation>
    </message>
    <message>
        <source>点云模型数</source>
        <translation>Point Cloud Models</translation>
    </message>
    <message>
        <source>构网模型数</source>
        <translation>Mesh Models</translation>
    </message>
    <message>
        <source>模型名称</source>
        <translation>Model Name</translation>
    </message>
    <message>
        <source>设备型号</source>
        <translation>Device Model</translation>
    </message>
    <message>
        <source>帧名称</source>
        <translation>Frame Name</translation>
    </message>
    <message>
        <source>设备SN号</source>
        <translation>Device SN</translation>
    </message>
    <message>
        <source>当前渲染状态</source>
        <translation>Render State</translation>
    </message>
    <message>
        <source>点距</source>
        <translation>Point Spacing</translation>
    </message>
    <message>
        <source>质量</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>累计帧数1</source>
        <translation>Accumulated frames</translation>
    </message>
    <message>
        <source>点云数</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>顶点密度</source>
        <translation>Vertex Density</translation>
    </message>
    <message>
        <source>设备名称</source>
        <translation>Device Name</translation>
    </message>
    <message>
        <source>顶点数</source>
        <translation>Vertices</translation>
    </message>
    <message>
        <source>面片数</source>
        <translation>Faces</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>累计框架点</source>
        <translation>Framework Points</translation>
    </message>
    <message>
        <source>原始</source>
        <translation>Raw Data</translation>
    </message>
    <message>
        <source>点云</source>
        <translation>Point Cloud</translation>
    </message>
    <message>
        <source>网 格</source>
        <translation>Mesh</translation>
    </message>
    <message>
        <source>贴 图</source>
        <translation>Texture</translation>
    </message>
    <message>
        <source>连续扫描</source>
        <translation>Continuous Scan</translation>
    </message>
    <message>
        <source>导入模型</source>
        <translation>Imported Model</translation>
    </message>
    <message>
        <source>合并模型</source>
        <translation>Merged Model</translation>
    </message>
    <message>
        <source>拍照扫描</source>
        <translation>Single-Shot Scan</translation>
    </message>
    <message>
        <source>摄影测量</source>
        <translation>Photogrammetry</translation>
    </message>
    <message>
        <source>全局标记点</source>
        <translation>Global Markers</translation>
    </message>
    <message>
        <source>特征拼接</source>
        <translation>Feature Alignment</translation>
    </message>
    <message>
        <source>标记点拼接</source>
        <translation>Marker Alignment</translation>
    </message>
    <message>
        <source>普通物体</source>
        <translation>Ordinary Object</translation>
    </message>
    <message>
        <source>人脸</source>
        <translation>Face</translation>
    </message>
    <message>
        <source>头发/头部</source>
        <translation>Hair/Head</translation>
    </message>
    <message>
        <source>人体</source>
        <translation>Human Body</translation>
    </message>
    <message>
        <source>深/黑色物体</source>
        <translation>Dark/Black Object</translation>
    </message>
    <message>
        <source>大物体</source>
        <translation>Large Object</translation>
    </message>
    <message>
        <source>黑色物体</source>
        <translation>Black Object</translation>
    </message>
    <message>
        <source>金属反光物体</source>
        <translation>Reflective Metal Object</translation>
    </message>
    <message>
        <source>全场高速扫描</source>
        <translation>Full-Field High-Speed Scan</translation>
    </message>
    <message>
        <source>交叉线扫描</source>
        <translation>Cross-Line Scan</translation>
    </message>
    <message>
        <source>单线扫描</source>
        <translation>Single-Line Scan</translation>
    </message>
    <message>
        <source>平行多线扫描</source>
        <translation>Parallel Multi-Line Scan</translation>
    </message>
    <message>
        <source>转台自动扫描</source>
        <translation>Automatic Turntable Scan</translation>
    </message>
    <message>
        <source>扫描场景</source>
        <translation>Scan Scene</translation>
    </message>
    <message>
        <source>扫描模式</source>
        <translation>Scan Mode</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>用于查看工程、模型、分组的属性信息，在“工程面板”中选择对应模型、分组后即可查看对应的属性信息。</source>
        <translation>Shows the properties of projects, models and groups. Choose a model or group in the project panel to see its properties.</translation>
    </message>
    <message>
        <source>查看使用手册&gt;</source>
        <translation>View the manual &gt;</translation>
    </message>
</context>
</TS>

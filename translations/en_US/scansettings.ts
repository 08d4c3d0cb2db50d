<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ScanSettings</name>
    <message>
        <source>全场高速扫描</source>
        <translation>Full-Field High-Speed Scan</translation>
    </message>
    <message>
        <source>交叉线扫描</source>
        <translation>Cross-Line Scan</translation>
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
        <source>高精度</source>
        <translation>High Accuracy</translation>
    </message>
    <message>
        <source>标准精度</source>
        <translation>Standard Accuracy</translation>
    </message>
    <message>
        <source>高速(18fps)</source>
        <translation>High Speed (18 fps)</translation>
    </message>
    <message>
        <source>高速(16 fps)</source>
        <translation>High Speed (16 fps)</translation>
    </message>
    <message>
        <source>高速(15 fps)</source>
        <translation>High Speed (15 fps)</translation>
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
        <source>框架点拼接</source>
        <translation>Framework Point Alignment</translation>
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
        <source>人体（快速）</source>
        <translation>Human Body (Fast)</translation>
    </message>
    <message>
        <source>黑色物体</source>
        <translation>Black Object</translation>
    </message>
    <message>
        <source>金属反光物体</source>
        <translation>Reflective Metal Object</translation>
    </message>
</context>
<context>
    <name>ScanPanel</name>
    <message>
        <source>无法恢复该扫描的扫描设置，缺少或无法读取：%1</source>
        <translation>The scan settings of this scan cannot be restored; missing or unreadable: %1</translation>
    </message>
    <message>
        <source>扫描仪无法切换到所选设置，已恢复之前的设置。</source>
        <translation>The scanner could not switch to the selected setting; the previous setting has been restored.</translation>
    </message>
</context>
</TS>

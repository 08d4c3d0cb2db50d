<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>OperationTipsWidget</name>
    <message>
        <source>空格</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>旋转</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>左键拖动</source>
        <translation>Left-drag</translation>
    </message>
    <message>
        <source>取消所选内容</source>
        <translation>Clear selection</translation>
    </message>
    <message>
        <source>删除所选内容</source>
        <translation>Delete selection</translation>
    </message>
    <message>
        <source>减选</source>
        <translation>Deselect</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>相机曝光调节</source>
        <translation>Camera exposure</translation>
    </message>
    <message>
        <source>开始/暂停扫描</source>
        <translation>Start/pause scan</translation>
    </message>
    <message>
        <source>拍照扫描</source>
        <translation>Take a shot</translation>
    </message>
    <message>
        <source>设置旋转中心</source>
        <translation>Set rotation centre</translation>
    </message>
    <message>
        <source>左键点击</source>
        <translation>Left-click</translation>
    </message>
    <message>
        <source>平移</source>
        <translation>Pan</translation>
    </message>
    <message>
        <source>恢复初始位姿</source>
        <translation>Reset view</translation>
    </message>
    <message>
        <source>应用裁剪效果</source>
        <translation>Apply clipping</translation>
    </message>
</context>
<context>
    <name>GradeSlider</name>
    <message>
        <source>低</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>中</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>高</source>
        <translation>High</translation>
    </message>
</context>
</TS>

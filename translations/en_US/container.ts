<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ASGLWidgetContainer</name>
    <message>
        <source>模型</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>近景</source>
        <translation>Near</translation>
    </message>
    <message>
        <source>远景</source>
        <translation>Far</translation>
    </message>
    <message>
        <source>点击可切换为近景相机</source>
        <translation>Click to switch to the near camera</translation>
    </message>
    <message>
        <source>点击可切换为远景相机</source>
        <translation>Click to switch to the far camera</translation>
    </message>
    <message>
        <source>显示/隐藏，双击恢复默认设置</source>
        <translation> show/hide, double-click to restore the default</translation>
    </message>
</context>
</TS>

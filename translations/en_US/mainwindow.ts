<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>NlMainWindow</name>
    <message>
        <source>渲染模式</source>
        <translation>Render mode</translation>
    </message>
    <message>
        <source>点云</source>
        <translation>Point cloud</translation>
    </message>
    <message>
        <source>原始</source>
        <translation>Raw</translation>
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
        <source>彩色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>白模</source>
        <translation>Plain</translation>
    </message>
    <message>
        <source>请点击“开始”扫描</source>
        <translation>Click "Start" to scan</translation>
    </message>
    <message>
        <source>切换全屏</source>
        <translation>Toggle full view</translation>
    </message>
    <message>
        <source>检测到连接的电脑USB 接口传输速率较低, 请使用USB 3.0接口，或去掉Type-c转接头重新尝试</source>
        <translation>The USB port of this computer is slow. Please use a USB 3.0 port, or remove the Type-C adapter and try again.</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Settings</translation>
    </message>
</context>
</TS>

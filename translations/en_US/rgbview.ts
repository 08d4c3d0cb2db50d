<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>RgbCameraView</name>
    <message>
        <source>RGB相机</source>
        <translation>RGB camera</translation>
    </message>
    <message>
        <source>曝光</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>白平衡</source>
        <translation>WB</translation>
    </message>
    <message>
        <source>补光灯开启/关闭</source>
        <translation>Fill light on/off</translation>
    </message>
    <message>
        <source>自动曝光开启/关闭</source>
        <translation>Automatic exposure on/off</translation>
    </message>
    <message>
        <source>自动调节白平衡开启/关闭</source>
        <translation>Automatic white balance on/off</translation>
    </message>
    <message>
        <source>请更新至最新固件</source>
        <translation>Please update to the latest firmware</translation>
    </message>
    <message>
        <source>RGB相机当前处于自动曝光模式</source>
        <translation>The RGB camera is in automatic exposure mode</translation>
    </message>
    <message>
        <source>RGB相机曝光已达最大值</source>
        <translation>The RGB camera exposure is at its maximum</translation>
    </message>
    <message>
        <source>RGB相机曝光已达最小值</source>
        <translation>The RGB camera exposure is at its minimum</translation>
    </message>
    <message>
        <source>减少RGB相机曝光</source>
        <translation>RGB camera exposure decreased</translation>
    </message>
    <message>
        <source>增加RGB相机曝光</source>
        <translation>RGB camera exposure increased</translation>
    </message>
</context>
</TS>

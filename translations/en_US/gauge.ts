<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>DistanceStatusDisplayWidget</name>
    <message>
        <source>太近</source>
        <translation>Too close</translation>
    </message>
    <message>
        <source>最佳</source>
        <translation>Best</translation>
    </message>
    <message>
        <source>较好</source>
        <translation>Good</translation>
    </message>
    <message>
        <source>较远</source>
        <translation>Rather far</translation>
    </message>
    <message>
        <source>太远</source>
        <translation>Too far</translation>
    </message>
</context>
<context>
    <name>MaterialSettingDialog</name>
    <message>
        <source>颜色和材质</source>
        <translation>Colour and material</translation>
    </message>
    <message>
        <source>漫射</source>
        <translation>Diffuse</translation>
    </message>
    <message>
        <source>哑光</source>
        <translation>Matte</translation>
    </message>
    <message>
        <source>金属</source>
        <translation>Metal</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>

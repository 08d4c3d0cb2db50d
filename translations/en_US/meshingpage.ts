<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>MeshingPage</name>
    <message>
        <source>构网</source>
        <translation>Meshing</translation>
    </message>
    <message>
        <source>质量</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>网格边长</source>
        <translation>Mesh edge length</translation>
    </message>
    <message>
        <source>自动补洞</source>
        <translation>Fill holes automatically</translation>
    </message>
    <message>
        <source>比率</source>
        <translation>Ratio</translation>
    </message>
    <message>
        <source>构网成功</source>
        <translation>Meshing succeeded</translation>
    </message>
    <message>
        <source>构网失败</source>
        <translation>Meshing failed</translation>
    </message>
    <message>
        <source>正在覆盖已编辑的网格模型</source>
        <translation>Overwriting the edited mesh model</translation>
    </message>
    <message>
        <source>预估剩余时间</source>
        <translation>Estimated time remaining</translation>
    </message>
</context>
</TS>

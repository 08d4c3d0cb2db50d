<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- Source texts that carry a number to tell two uses apart read without it. -->
<context>
    <name>MainActions</name>
    <message>
        <source>新建工程1</source>
        <translation>新建工程</translation>
    </message>
    <message>
        <source>局部平滑1</source>
        <translation>局部平滑</translation>
    </message>
    <message>
        <source>重叠检测 1</source>
        <translation>重叠检测</translation>
    </message>
</context>
<context>
    <name>SavePrjDialog</name>
    <message>
        <source>新建1</source>
        <translation>新建</translation>
    </message>
</context>
<context>
    <name>NlFunctionBar</name>
    <message>
        <source>重叠检测 1</source>
        <translation>重叠检测</translation>
    </message>
    <message>
        <source>点云简化1</source>
        <translation>点云简化</translation>
    </message>
    <message>
        <source>网格简化2</source>
        <translation>网格简化</translation>
    </message>
</context>
</TS>

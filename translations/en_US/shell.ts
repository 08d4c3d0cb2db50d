<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>NlApplication</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>当前已有NaloScan程序正在运行</source>
        <translation>NaloScan is already running.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>新建工程失败</source>
        <translation>The project could not be created.</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CNavlibInf</name>
    <message>
        <source>3D鼠标连接已断开</source>
        <translation>3D mouse disconnected</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ProjectPanel</name>
    <message>
        <source>模型</source>
        <translation>Models</translation>
    </message>
    <message>
        <source>批量处理</source>
        <translation>Batch Processing</translation>
    </message>
    <message>
        <source>取消批量处理</source>
        <translation>Cancel Batch Processing</translation>
    </message>
    <message>
        <source>取消选择</source>
        <translation>Deselect</translation>
    </message>
</context>
<context>
    <name>ModelInfoTableView</name>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ScanStatePreview</name>
    <message>
        <source>继续扫描</source>
        <translation>Continue Scan</translation>
    </message>
    <message>
        <source>进入预览状态</source>
        <translation>Entering preview</translation>
    </message>
    <message>
        <source>取消续扫</source>
        <translation>Cancel Continued Scan</translation>
    </message>
    <message>
        <source>返回预览状态</source>
        <translation>Returning to preview</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>QUENDAProjectInfoIconDelegate</name>
    <message>
        <source>已导入</source>
        <translation>Imported</translation>
    </message>
    <message>
        <source>工程数据获取失败</source>
        <translation>Failed to get project data</translation>
    </message>
    <message>
        <source>重新连接重试</source>
        <translation>Reconnect and try again</translation>
    </message>
</context>
</TS>

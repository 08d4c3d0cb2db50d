<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ExampleDataDownloader</name>
    <message>
        <source>未设置示例工程的下载地址</source>
        <translation>No download address is set for the example project.</translation>
    </message>
    <message>
        <source>示例工程的下载地址无效</source>
        <translation>The download address of the example project is not valid.</translation>
    </message>
    <message>
        <source>网络异常</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>无法写入示例工程数据</source>
        <translation>The example project data cannot be written.</translation>
    </message>
    <message>
        <source>示例工程数据校验失败</source>
        <translation>The example project data failed its integrity check.</translation>
    </message>
    <message>
        <source>示例工程数据无法解压</source>
        <translation>The example project data cannot be unpacked.</translation>
    </message>
</context>
</TS>

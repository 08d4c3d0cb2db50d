<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ScanManager</name>
    <message>
        <source>跟踪配置文件 %1 缺失或无法读取，无法扫描，请重新安装程序。</source>
        <translation>The tracking configuration %1 is missing or unreadable. Scanning is not possible; please reinstall the program.</translation>
    </message>
</context>
</TS>

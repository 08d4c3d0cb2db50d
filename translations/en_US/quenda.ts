<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>QuendaProjImportUnconnectDialog</name>
    <message>
        <source>导入QUENDA工程</source>
        <translation>Import QUENDA projects</translation>
    </message>
    <message>
        <source>请连接QUENDA设备，并选择「传输文件」模式</source>
        <translation>Connect the QUENDA device and choose "File transfer"</translation>
    </message>
    <message>
        <source>USB用于</source>
        <translation>Use USB for</translation>
    </message>
    <message>
        <source>文件传输</source>
        <translation>File transfer</translation>
    </message>
    <message>
        <source>仅当测头使用</source>
        <translation>Probe only</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>

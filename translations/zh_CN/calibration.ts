<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- Keys of the calibration window that carry a number to tell them apart read without it. -->
<context>
    <name>CalibScanQRPage</name>
    <message>
        <source>确定2</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>CalibScannerConnectSet</name>
    <message>
        <source>确定2</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>CalibScannerPageEnd</name>
    <message>
        <source>确定2</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>CalibScannerProxy</name>
    <message>
        <source>确定2</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>CalibWaitQuendaFar</name>
    <message>
        <source>确定2</source>
        <translation>确定</translation>
    </message>
</context>
</TS>

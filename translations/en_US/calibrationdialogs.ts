<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CalibWaitCheckWidget</name>
    <message>
        <source>检测完成，精度计算中…</source>
        <translation>Check finished, computing the precision…</translation>
    </message>
</context>
<context>
    <name>CalibWaitConnectWidget</name>
    <message>
        <source>打开标定程序</source>
        <translation>Open the calibration program</translation>
    </message>
    <message>
        <source>标定程序载入中，请稍等...</source>
        <translation>Loading the calibration program...</translation>
    </message>
    <message>
        <source>正在退出标定程序，请稍等…</source>
        <translation>Leaving the calibration program…</translation>
    </message>
</context>
</TS>

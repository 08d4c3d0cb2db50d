<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ScannerStartTask</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>设备启动中，预计需要5s左右</source>
        <translation>Starting the device; this takes about 5 seconds</translation>
    </message>
    <message>
        <source>启动失败，请重新插拔设备后再次尝试</source>
        <translation>The start failed. Unplug the device, plug it in again and try again.</translation>
    </message>
</context>
</TS>

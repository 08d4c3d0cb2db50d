<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ScanPanel</name>
    <message>
        <source>可用空间有限</source>
        <translation>Limited free space</translation>
    </message>
    <message>
        <source>当前磁盘可用空间有限，可能影响新建数据保存，请先清理磁盘空间或更换保存路径</source>
        <translation>The disk has little free space left, which may keep new data from being saved. Free some disk space or choose another save path first.</translation>
    </message>
    <message>
        <source>基于%1框架点扫描点云中</source>
        <translation>Scanning a point cloud on the framework points of %1</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>检测到您的转台未连接，转台+普通物体（Auto）需要转台连接成功后使用，请前往配件 - 连接转台后重</source>
        <translation>Your turntable is not connected. Turntable + ordinary object (Auto) needs a connected turntable: go to Accessories, connect the turntable and try again.</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation>Scanning started</translation>
    </message>
    <message>
        <source>暂停扫描</source>
        <translation>Scanning paused</translation>
    </message>
    <message>
        <source>无法恢复该扫描的扫描设置</source>
        <translation>The scan settings of this scan cannot be restored</translation>
    </message>
    <message>
        <source>智能跟踪模式开启</source>
        <translation>Smart tracking mode on</translation>
    </message>
    <message>
        <source>智能跟踪模式关闭</source>
        <translation>Smart tracking mode off</translation>
    </message>
    <message>
        <source>取消扫描</source>
        <translation>Cancel Scan</translation>
    </message>
    <message>
        <source>点击“确定”取消扫描并删除本次扫描的数据，删除后不可恢复</source>
        <translation>Click "OK" to cancel the scan and delete its data. This cannot be undone.</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>PartConnectDialog</name>
    <message>
        <source>%1已断开连接</source>
        <translation>%1 was disconnected</translation>
    </message>
    <message>
        <source>配件</source>
        <translation>Accessories</translation>
    </message>
    <message>
        <source>双轴转台</source>
        <translation>Dual-axis turntable</translation>
    </message>
    <message>
        <source>手持稳定器</source>
        <translation>Handheld stabiliser</translation>
    </message>
    <message>
        <source>大转台</source>
        <translation>Large turntable</translation>
    </message>
    <message>
        <source>我的设备</source>
        <translation>My devices</translation>
    </message>
    <message>
        <source>可用设备</source>
        <translation>Available devices</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>蓝牙未打开，请前往设置中开启蓝牙</source>
        <translation>Bluetooth is off. Please turn it on in the system settings</translation>
    </message>
    <message>
        <source>刷新状态</source>
        <translation>Check again</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>连接失败</source>
        <translation>Connection failed</translation>
    </message>
    <message>
        <source>当前设备连接失败，请重新连接设备</source>
        <translation>The device could not be connected. Please connect it again</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>PartAbleItem</name>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
</context>
<context>
    <name>PartFindItem</name>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
</context>
<context>
    <name>AccessoriesInfoDialog</name>
    <message>
        <source>配件信息</source>
        <translation>Accessory information</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>设备类型</source>
        <translation>Device type</translation>
    </message>
    <message>
        <source>设备号</source>
        <translation>Device number</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>取消配对</source>
        <translation>Forget</translation>
    </message>
</context>
</TS>

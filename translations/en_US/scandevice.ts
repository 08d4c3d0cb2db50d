<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ScanPanel</name>
    <message>
        <source>连接中...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>相机异常</source>
        <translation>Camera Error</translation>
    </message>
    <message>
        <source>获取相机信息失败,需重新启动扫描仪</source>
        <translation>Failed to get camera information. The scanner must be restarted.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>空间不足</source>
        <translation>Not Enough Space</translation>
    </message>
    <message>
        <source>当前磁盘可用空间不足，若需要继续使用，请先清理磁盘空间或更换保存路径</source>
        <translation>The disk does not have enough free space. To go on, free some disk space or change the save path.</translation>
    </message>
</context>
<context>
    <name>ScanSimpleWidget</name>
    <message>
        <source>连续扫描</source>
        <translation>Continuous Scan</translation>
    </message>
    <message>
        <source>拍照扫描</source>
        <translation>Single-Shot Scan</translation>
    </message>
    <message>
        <source>切换扫描模式</source>
        <translation>Switch scan mode</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ScanStatusTable</name>
    <message>
        <source>点云太少</source>
        <translation>Too few points</translation>
    </message>
    <message>
        <source>跟踪丢失，请将扫描仪移回已扫描的区域</source>
        <translation>Tracking lost: move the scanner back over a part already scanned</translation>
    </message>
    <message>
        <source>数据丢失</source>
        <translation>Data lost</translation>
    </message>
    <message>
        <source>标记点太少</source>
        <translation>Too few markers</translation>
    </message>
    <message>
        <source>请持稳扫描设备</source>
        <translation>Hold the scanner steady</translation>
    </message>
    <message>
        <source>拼接错误，请在重叠区域重试</source>
        <translation>Stitching error, please try again in the overlap area</translation>
    </message>
    <message>
        <source>深度相机：曝光过度</source>
        <translation>Depth camera: over-exposed</translation>
    </message>
    <message>
        <source>深度相机：曝光不足</source>
        <translation>Depth camera: under-exposed</translation>
    </message>
    <message>
        <source>请点击“开始”扫描</source>
        <translation>Click &quot;Start&quot; to scan</translation>
    </message>
    <message>
        <source>开始扫描，直到质量图完全变绿</source>
        <translation>Scan until the quality map is completely green</translation>
    </message>
    <message>
        <source>扫描完成</source>
        <translation>Scan completed</translation>
    </message>
    <message>
        <source>远景相机</source>
        <translation>Far camera</translation>
    </message>
    <message>
        <source>近景相机</source>
        <translation>Near camera</translation>
    </message>
    <message>
        <source>双轴转台</source>
        <translation>Dual-axis turntable</translation>
    </message>
    <message>
        <source>双轴转台已连接，打开控制中心可调整转台参数</source>
        <translation>Dual-axis turntable connected. Open the control centre to adjust the turntable</translation>
    </message>
    <message>
        <source>打开控制中心</source>
        <translation>Open Control Centre</translation>
    </message>
    <message>
        <source>双轴转台已连接</source>
        <translation>Dual-axis turntable connected</translation>
    </message>
    <message>
        <source>手持稳定器</source>
        <translation>Hand-held stabiliser</translation>
    </message>
    <message>
        <source>手持稳定器已连接，可以查看教程学习使用技巧</source>
        <translation>Hand-held stabiliser connected. See the tutorial for tips</translation>
    </message>
    <message>
        <source>查看使用教程</source>
        <translation>View Tutorial</translation>
    </message>
    <message>
        <source>手持稳定器已连接</source>
        <translation>Hand-held stabiliser connected</translation>
    </message>
    <message>
        <source>大转台</source>
        <translation>Large turntable</translation>
    </message>
    <message>
        <source>大转台已连接，打开控制中心可调整转台参数</source>
        <translation>Large turntable connected. Open the control centre to adjust the turntable</translation>
    </message>
    <message>
        <source>大转台已连接</source>
        <translation>Large turntable connected</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>%1已断开连接，请重新尝试连接</source>
        <translation>%1 was disconnected. Please connect again</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>检测到您的电脑未连接电源，为了保障更好的扫描体验，请连接电源后使用</source>
        <translation>Your computer is running on battery. For a better scan, please connect it to mains power</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>NlMainWindow</name>
    <message>
        <source>您正在使用配备M系列芯片的Mac电脑，请使用电脑配备的USB线进行连接QUENDA设备，或自行准备USB 2.0协议的type-c转type-c口线。</source>
        <translation>This Mac has an M-series chip. Connect the QUENDA device with the computer's own USB cable, or use a USB 2.0 type-C to type-C cable.</translation>
    </message>
    <message>
        <source>收到的工程不在导入文件夹中，未打开</source>
        <translation>The received project is not in the import folder and was not opened</translation>
    </message>
</context>
</TS>

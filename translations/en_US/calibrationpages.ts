<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CalibScanQRPage</name>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>录入标定板信息</source>
        <translation>Enter the calibration board information</translation>
    </message>
    <message>
        <source>操作示意</source>
        <translation>Demonstration</translation>
    </message>
    <message>
        <source>请扫描二维码录入标定板的计量信息
(保持扫描仪与二维码间距在250-300mm内扫描)</source>
        <translation>Scan the QR code to enter the measured values of the calibration board
(keep the scanner 250-300 mm from the QR code while scanning)</translation>
    </message>
    <message>
        <source>设备断开连接</source>
        <translation>Device disconnected</translation>
    </message>
    <message>
        <source>点击确定后将退出本次标定，请连接设备后重新进入</source>
        <translation>After OK this calibration ends. Connect the device and open calibration again.</translation>
    </message>
    <message>
        <source>确定2</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CalibScannerPageEnd</name>
    <message>
        <source>切换相机</source>
        <translation>Switch camera</translation>
    </message>
    <message>
        <source>确定2</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>标定完成</source>
        <translation>Calibration complete</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>点击完成返回启动页</source>
        <translation>Press Finish to return to the start page</translation>
    </message>
    <message>
        <source>点击完成返回启动页，QUENDA将会自动重启</source>
        <translation>Press Finish to return to the start page. The QUENDA restarts by itself.</translation>
    </message>
    <message>
        <source>点击“切换相机”可进行远景相机的精度检测</source>
        <translation>Press "Switch camera" to run the precision check of the far camera</translation>
    </message>
    <message>
        <source>点击完成返回启动页，相机将会自动重启</source>
        <translation>Press Finish to return to the start page. The camera restarts by itself.</translation>
    </message>
</context>
<context>
    <name>CalibWaitQuendaFar</name>
    <message>
        <source>操作示意</source>
        <translation>Demonstration</translation>
    </message>
    <message>
        <source>将四块标定板按图中所示形状摆放，将QUENDA相机对准十字中心进行远景相机精度检测</source>
        <translation>Lay out the four calibration boards as shown and aim the QUENDA camera at the centre of the cross for the precision check of the far camera</translation>
    </message>
    <message>
        <source>开始标定</source>
        <translation>Start calibration</translation>
    </message>
    <message>
        <source>切换中...</source>
        <translation>Switching...</translation>
    </message>
    <message>
        <source>切换相机失败</source>
        <translation>Camera switch failed</translation>
    </message>
    <message>
        <source>切换远景相机超时，请退出标定后重新尝试</source>
        <translation>Switching to the far camera timed out. Leave calibration and try again.</translation>
    </message>
    <message>
        <source>确定2</source>
        <translation>OK</translation>
    </message>
</context>
</TS>

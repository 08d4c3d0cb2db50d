<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CalibScannerConnectSet</name>
    <message>
        <source>打开标定程序</source>
        <translation>Open Calibration</translation>
    </message>
    <message>
        <source>标定程序载入中，请稍等...</source>
        <translation>Loading the calibration program, please wait...</translation>
    </message>
    <message>
        <source>退出标定程序</source>
        <translation>Exit Calibration</translation>
    </message>
    <message>
        <source>正在退出标定程序，请稍等…
（退出完成之后，请重启设备）</source>
        <translation>Exiting the calibration program, please wait…
(When it has finished, restart the device.)</translation>
    </message>
    <message>
        <source>正在退出标定程序，请稍等…
（如果超过30s未退出，请重新插拔连接线重启扫描仪）</source>
        <translation>Exiting the calibration program, please wait…
(If it has not finished after 30 s, unplug the cable and plug it in again to restart the scanner.)</translation>
    </message>
    <message>
        <source>正在退出标定程序，请稍等…</source>
        <translation>Exiting the calibration program, please wait…</translation>
    </message>
    <message>
        <source>设置相机参数异常</source>
        <translation>Camera Settings Failed</translation>
    </message>
    <message>
        <source>点击确定后将退出本次标定，请重新连接设备后再进入</source>
        <translation>After you click OK this calibration ends. Reconnect the device and start the calibration again.</translation>
    </message>
    <message>
        <source>确定2</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>设备未支持</source>
        <translation>Device Not Supported</translation>
    </message>
    <message>
        <source>当前设备未支持标定</source>
        <translation>The connected device does not support calibration.</translation>
    </message>
    <message>
        <source>扫描仪没有按时退出标定程序。请重新插拔连接线重启扫描仪。</source>
        <translation>The scanner did not leave the calibration program in time. Unplug the cable and plug it in again to restart the scanner.</translation>
    </message>
</context>
</TS>

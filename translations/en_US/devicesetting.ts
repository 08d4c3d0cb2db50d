<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>DeviceSettingDialog</name>
    <message>
        <source>扫描仪设置</source>
        <translation>Scanner Settings</translation>
    </message>
    <message>
        <source>设备型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>固件版本</source>
        <translation>Firmware version</translation>
    </message>
    <message>
        <source>连接方式</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>可更新固件版本号</source>
        <translation>Available firmware version</translation>
    </message>
    <message>
        <source>扫描仪未连接</source>
        <translation>Scanner not connected</translation>
    </message>
    <message>
        <source>陀螺仪校准</source>
        <translation>Gyro calibration</translation>
    </message>
    <message>
        <source>固件更新</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>当前设备已断开连接，请重连后再进行校准</source>
        <translation>The device is disconnected. Reconnect it before calibrating.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>GyroCalibrateDialog</name>
    <message>
        <source>陀螺仪校准</source>
        <translation>Gyro Calibration</translation>
    </message>
    <message>
        <source>垂直校准</source>
        <translation>Vertical calibration</translation>
    </message>
    <message>
        <source>请竖直握持扫描仪，点击开始校准后匀速旋转扫描仪一周。</source>
        <translation>Hold the scanner upright, click Start calibration, then turn the scanner one full turn at a steady speed.</translation>
    </message>
    <message>
        <source>校准中，请匀速旋转扫描仪一周...</source>
        <translation>Calibrating. Turn the scanner one full turn at a steady speed...</translation>
    </message>
    <message>
        <source>水平校准</source>
        <translation>Horizontal calibration</translation>
    </message>
    <message>
        <source>请水平握持扫描仪，点击开始校准后匀速旋转扫描仪一周。</source>
        <translation>Hold the scanner level, click Start calibration, then turn the scanner one full turn at a steady speed.</translation>
    </message>
    <message>
        <source>校准完成</source>
        <translation>Calibration complete</translation>
    </message>
    <message>
        <source>陀螺仪校准已完成。</source>
        <translation>The gyro calibration is complete.</translation>
    </message>
    <message>
        <source>校准失败</source>
        <translation>Calibration failed</translation>
    </message>
    <message>
        <source>陀螺仪校准失败，请重新连接扫描仪后再试。</source>
        <translation>The gyro calibration failed. Reconnect the scanner and try again.</translation>
    </message>
    <message>
        <source>无法校准</source>
        <translation>Calibration not available</translation>
    </message>
    <message>
        <source>当前扫描仪不支持陀螺仪校准，或扫描仪未连接。</source>
        <translation>The scanner has no gyro to calibrate, or no scanner is connected.</translation>
    </message>
    <message>
        <source>开始校准</source>
        <translation>Start calibration</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>CalibrationMainPage</name>
    <message>
        <source>标定</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>跟踪器标定</source>
        <translation>Tracker calibration</translation>
    </message>
    <message>
        <source>扫描仪标定</source>
        <translation>Scanner calibration</translation>
    </message>
    <message>
        <source>请将标定板平放在桌面上，保持跟踪器连接，然后按提示开始标定。</source>
        <translation>Lay the calibration board flat on the table, keep the tracker connected, then start the calibration as prompted.</translation>
    </message>
    <message>
        <source>请将标定板平放在桌面上，保持扫描仪连接，然后按提示开始标定。</source>
        <translation>Lay the calibration board flat on the table, keep the scanner connected, then start the calibration as prompted.</translation>
    </message>
</context>
</TS>

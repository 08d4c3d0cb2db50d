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
        <source>基础设置</source>
        <translation>Basic Settings</translation>
    </message>
    <message>
        <source>WiFi设置</source>
        <translation>Wi-Fi Settings</translation>
    </message>
    <message>
        <source>扫描仪信息</source>
        <translation>Scanner Information</translation>
    </message>
    <message>
        <source>设备名</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>设备号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>连接模式</source>
        <translation>Connection mode</translation>
    </message>
    <message>
        <source>SSID</source>
        <translation>SSID</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>版本号</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Wi-Fi模式</source>
        <translation>Wi-Fi Mode</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>Client</source>
        <translation>Client</translation>
    </message>
    <message>
        <source>固件版本</source>
        <translation>Firmware Version</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>1-32位字符（数字、字母、标点符号、中文或其组合）</source>
        <translation>1 to 32 characters (digits, letters, punctuation, Chinese or a combination)</translation>
    </message>
    <message>
        <source>8-63位字符（数字、字母、标点符号或其组合）</source>
        <translation>8 to 63 characters (digits, letters, punctuation or a combination)</translation>
    </message>
    <message>
        <source>当前固件升级存在不可逆的损坏风险，请慎重更新</source>
        <translation>This firmware upgrade carries a risk of irreversible damage. Update with care.</translation>
    </message>
    <message>
        <source>启用密码</source>
        <translation>Enable password</translation>
    </message>
    <message>
        <source>请输入已存在的Wi-Fi账号及密码，PC连接相同Wi-Fi即可</source>
        <translation>Enter the name and password of an existing Wi-Fi network, then connect the PC to the same Wi-Fi.</translation>
    </message>
    <message>
        <source>立即更新</source>
        <translation>Update Now</translation>
    </message>
    <message>
        <source>陀螺仪校准</source>
        <translation>Gyro Calibration</translation>
    </message>
    <message>
        <source>陀螺仪校准可提高拼接流畅度与成功率</source>
        <translation>Gyro calibration makes stitching smoother and more reliable.</translation>
    </message>
    <message>
        <source>开始校准</source>
        <translation>Start Calibration</translation>
    </message>
    <message>
        <source>地区</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>如果您的Wi-Fi列表找不到Wi-Fi名称，请切换到您所在的国家点击确认，重新尝试连接</source>
        <translation>If the scanner's network is missing from your Wi-Fi list, select your country, click Confirm and connect again.</translation>
    </message>
    <message>
        <source>查看使用手册&gt;</source>
        <translation>See the user manual &gt;</translation>
    </message>
    <message>
        <source>当前已是最新版本</source>
        <translation>This is the latest version</translation>
    </message>
    <message>
        <source>可更新固件版本号</source>
        <translation>Firmware available</translation>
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
    <message>
        <source>设置提示</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>设置已完成，请重新启动设备</source>
        <translation>Settings are done. Please restart the device.</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>以下设置未能写入扫描仪：%1。请检查扫描仪连接后重试。</source>
        <translation>These settings were not written to the scanner: %1. Check the scanner's connection and try again.</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>Wi-Fi名称及密码</source>
        <translation>Wi-Fi name and password</translation>
    </message>
    <message>
        <source>显示密码</source>
        <translation>Show password</translation>
    </message>
    <message>
        <source>隐藏密码</source>
        <translation>Hide password</translation>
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
        <translation>Vertical Calibration</translation>
    </message>
    <message>
        <source>水平校准</source>
        <translation>Horizontal Calibration</translation>
    </message>
    <message>
        <source>垂直校准完成，请开始水平校准</source>
        <translation>Vertical calibration complete. Start the horizontal calibration.</translation>
    </message>
    <message>
        <source>校准中...</source>
        <translation>Calibrating...</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>确定2</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>校准完成</source>
        <translation>Calibration Complete</translation>
    </message>
    <message>
        <source>请按图示握持扫描仪，进行垂直校准</source>
        <translation>Hold the scanner as shown for the vertical calibration</translation>
    </message>
    <message>
        <source>请将扫描仪左右两端保持水平，按图示方向匀速旋转一圈</source>
        <translation>Keep both ends of the scanner level and turn it one full turn at a steady speed as shown</translation>
    </message>
    <message>
        <source>请按图示握持扫描仪，进行水平校准</source>
        <translation>Hold the scanner as shown for the horizontal calibration</translation>
    </message>
    <message>
        <source>请将扫描仪把手保持与身体保持垂直，按图示方向匀速旋转一圈</source>
        <translation>Keep the handle perpendicular to your body and turn the scanner one full turn at a steady speed as shown</translation>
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
<!-- Wi-Fi region codes as the scanner reports them. -->
<context>
    <name>QObject</name>
    <message>
        <source>CN</source>
        <translation>China</translation>
    </message>
    <message>
        <source>US</source>
        <translation>United States</translation>
    </message>
    <message>
        <source>EU</source>
        <translation>Europe</translation>
    </message>
    <message>
        <source>JP</source>
        <translation>Japan</translation>
    </message>
    <message>
        <source>KR</source>
        <translation>Korea</translation>
    </message>
    <message>
        <source>CA</source>
        <translation>Canada</translation>
    </message>
    <message>
        <source>AU</source>
        <translation>Australia</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>United Kingdom</translation>
    </message>
    <message>
        <source>IN</source>
        <translation>India</translation>
    </message>
    <message>
        <source>SG</source>
        <translation>Singapore</translation>
    </message>
</context>
</TS>

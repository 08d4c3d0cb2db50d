<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>PartSetAutoDialog</name>
    <message>
        <source>大转台</source>
        <translation>Large Turntable</translation>
    </message>
    <message>
        <source>双轴转台</source>
        <translation>Dual-Axis Turntable</translation>
    </message>
    <message>
        <source>NS转台</source>
        <translation>NS Turntable</translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>旋转方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>双轴转台的旋转方向，可以通过选择顺/时针改变双轴转台的旋转方向，顺时针旋转为俯视双轴转台时，双轴转台朝右旋转，逆时针旋转为俯视双轴转台时，双轴转台朝左旋转</source>
        <translation>The direction in which the turntable turns. Seen from above, clockwise turns it to the right and counter-clockwise to the left.</translation>
    </message>
    <message>
        <source>逆时针</source>
        <translation>Anticlockwise</translation>
    </message>
    <message>
        <source>顺时针</source>
        <translation>Clockwise</translation>
    </message>
    <message>
        <source>间隔角度(5-30°)</source>
        <translation>Interval angle (5-30°)</translation>
    </message>
    <message>
        <source>转速(35-90秒/圈)</source>
        <translation>Speed (35-90 s/turn)</translation>
    </message>
    <message>
        <source>转速(25-90秒/圈)</source>
        <translation>Speed (25-90 s/turn)</translation>
    </message>
    <message>
        <source>转速(秒/圈)指的是双轴转台的转速，转一圈所需要的时间，如30s/r为转一圈需要30秒</source>
        <translation>The speed (seconds per turn) is the time the turntable takes for one full turn: 30 s/r is one turn in 30 seconds.</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Rounds</translation>
    </message>
    <message>
        <source>选择的说明...</source>
        <translation>Each round you select is one full turn at its own tilt angle.</translation>
    </message>
    <message>
        <source>倾斜角度(-30-30°)</source>
        <translation>Tilt (-30-30°)</translation>
    </message>
    <message>
        <source>第%1圈</source>
        <translation>Round %1</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TurntablePanel</name>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>大转台</source>
        <translation>Large turntable</translation>
    </message>
    <message>
        <source>双轴转台</source>
        <translation>Dual-axis turntable</translation>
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
        <source>慢</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>快</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source>转台转速</source>
        <translation>Turntable speed</translation>
    </message>
    <message>
        <source>复位</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>扫描仪与转台联动</source>
        <translation>Link scanner and turntable</translation>
    </message>
    <message>
        <source>扫描仪启停键与转台启停联动开关打开后，点击开始扫描，同时控制转台开始转动。</source>
        <translation>With the link switched on, starting a scan also starts the turntable.</translation>
    </message>
    <message>
        <source>查看使用手册&gt;</source>
        <translation>View the manual &gt;</translation>
    </message>
</context>
<context>
    <name>PartSetDialog</name>
    <message>
        <source>双轴转台控制面板</source>
        <translation>Dual-Axis Turntable Control Panel</translation>
    </message>
    <message>
        <source>俯仰角度</source>
        <translation>Tilt angle</translation>
    </message>
    <message>
        <source>左</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>右</source>
        <translation>Right</translation>
    </message>
</context>
<context>
    <name>PartSetDialogForHumantable</name>
    <message>
        <source>静音模式</source>
        <translation>Silent mode</translation>
    </message>
    <message>
        <source>大转台控制面板</source>
        <translation>Large Turntable Control Panel</translation>
    </message>
    <message>
        <source>旋转方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>双轴转台的旋转方向，可以通过选择顺/时针改变双轴转台的旋转方向，顺时针旋转为俯视双轴转台时，双轴转台朝右旋转，逆时针旋转为俯视双轴转台时，双轴转台朝左旋转</source>
        <translation>The direction in which the turntable turns. Seen from above, clockwise turns it to the right and counter-clockwise to the left.</translation>
    </message>
    <message>
        <source>逆时针</source>
        <translation>Anticlockwise</translation>
    </message>
    <message>
        <source>顺时针</source>
        <translation>Clockwise</translation>
    </message>
</context>
</TS>

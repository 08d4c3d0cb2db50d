<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<!-- The start page: window, tabs, device panel and entries. -->
<context>
    <name>StartPageWidget</name>
    <message>
        <source>扫描仪未连接</source>
        <translation>Scanner not connected</translation>
    </message>
    <message>
        <source>扫描仪已连接</source>
        <translation>Scanner connected</translation>
    </message>
    <message>
        <source>扫描仪连接中</source>
        <translation>Connecting to the scanner</translation>
    </message>
    <message>
        <source>GPU加速</source>
        <translation>GPU acceleration</translation>
    </message>
    <message>
        <source>CPU加速</source>
        <translation>CPU acceleration</translation>
    </message>
    <message>
        <source>首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>学习</source>
        <translation>Learn</translation>
    </message>
    <message>
        <source>联系我们</source>
        <translation>Contact Us</translation>
    </message>
    <message>
        <source>扫描仪校准</source>
        <translation>Scanner Calibration</translation>
    </message>
    <message>
        <source>新建工程</source>
        <translation>New Project</translation>
    </message>
    <message>
        <source>请使用 %1  连接扫描仪</source>
        <translation>Connect the scanner over %1</translation>
    </message>
    <message>
        <source>预计需要%1秒，请耐心等待</source>
        <translation>This takes about %1 seconds, please wait</translation>
    </message>
    <message>
        <source>扫描仪设置</source>
        <translation>Scanner Settings</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>连接方式</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>上次标定时间</source>
        <translation>Last calibration</translation>
    </message>
    <message>
        <source>工程</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>这里什么都没有，快去创建扫描工程</source>
        <translation>Nothing here yet. Create a scan project to get started.</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>检测到连接的电脑USB 接口传输速率较低, 请使用USB 3.0接口，或去掉Type-c转接头重新尝试</source>
        <translation>This USB port of the computer is slow. Use a USB 3.0 port, or remove the Type-C adapter and try again.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>检测到当前连接的扫描仪需使用 Nalo Scan 通用版软件，请前往官网下载中心下载安装。</source>
        <translation>The connected scanner needs the general edition of Nalo Scan. Please download it from the download centre of the website.</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>陀螺仪校准提醒</source>
        <translation>Gyro Calibration Reminder</translation>
    </message>
    <message>
        <source>检测到 KEV 3 三维扫描仪的陀螺仪需校准，校准后可提高拼接流畅度与成功率</source>
        <translation>The gyro of the KEV 3 3D scanner needs calibrating. Calibration makes tracking smoother and more reliable.</translation>
    </message>
    <message>
        <source>立即校准</source>
        <translation>Calibrate Now</translation>
    </message>
    <message>
        <source>忽略</source>
        <translation>Ignore</translation>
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
        <source>设备启动中，预计需要5s左右</source>
        <translation>Starting the device, this takes about 5 s</translation>
    </message>
    <message>
        <source>启动失败，请重新插拔设备后再次尝试</source>
        <translation>The device did not start. Unplug it, plug it in again and retry.</translation>
    </message>
    <message>
        <source>设备未连接</source>
        <translation>Device Not Connected</translation>
    </message>
    <message>
        <source>请连接设备后打开标定程序</source>
        <translation>Connect a device before opening the calibration.</translation>
    </message>
    <message>
        <source>确定2</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>新建工程失败</source>
        <translation>The project could not be created</translation>
    </message>
    <message>
        <source>软件更新</source>
        <translation>Software Update</translation>
    </message>
    <message>
        <source>有可用更新程序，安装该更新程序？</source>
        <translation>An update is available. Install it?</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>已选%1项</source>
        <translation>%1 selected</translation>
    </message>
    <message>
        <source>确定删除</source>
        <translation>Confirm deletion</translation>
    </message>
    <message>
        <source>确定要删除当前所选的工程吗？删除后可从回收站找回</source>
        <translation>Delete the selected projects? You can restore them from the trash.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>文件名包含特殊字符，请重新输入</source>
        <translation>The name contains special characters. Please enter another name.</translation>
    </message>
    <message>
        <source>“文件名”已存在，请重新输入</source>
        <translation>A project with this name already exists. Please enter another name.</translation>
    </message>
    <message>
        <source>示例工程数据下载中，请稍后再重命名</source>
        <translation>The example project's data is downloading. Please rename it later.</translation>
    </message>
    <message>
        <source>重命名失败，请检查文件是否被占用</source>
        <translation>Renaming failed. Please check whether the files are in use.</translation>
    </message>
    <message>
        <source>工程所在的文件夹“%1”中还有其他文件，只将该工程自己的文件移到回收站？</source>
        <translation>The folder "%1" holds other files besides this project. Move only the project's own files to the trash?</translation>
    </message>
    <message>
        <source>删除失败</source>
        <translation>Deletion failed</translation>
    </message>
    <message>
        <source>工程未能移到回收站，已保留在列表中。</source>
        <translation>The project could not be moved to the trash and stays in the list.</translation>
    </message>
    <message>
        <source>网络异常</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>打开工程</source>
        <translation>Open project</translation>
    </message>
    <message>
        <source>打开所在文件夹</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>界面语言</source>
        <translation>Interface language</translation>
    </message>
    <message>
        <source>为列表</source>
        <translation>List view</translation>
    </message>
    <message>
        <source>为宫格</source>
        <translation>Grid view</translation>
    </message>
    <message>
        <source>三维扫描仪固件更新</source>
        <translation>3D scanner firmware update</translation>
    </message>
    <message>
        <source>手机导入</source>
        <translation>Phone Import</translation>
    </message>
    <message>
        <source>QUENDA导入</source>
        <translation>QUENDA Import</translation>
    </message>
    <message>
        <source>尚无扫描的工程（扫描后列入工程）：%1</source>
        <translation>Projects without a scan yet (listed once scanned): %1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
</TS>

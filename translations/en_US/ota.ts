<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>OTAUpgradeTipDialog</name>
    <message>
        <source>检测到%1三维扫描仪固件可更新，是否更新到最新版本？</source>
        <translation>New firmware is available for the %1 3D scanner. Update to the latest version?</translation>
    </message>
    <message>
        <source>固件更新预估需要5～10分钟</source>
        <translation>The firmware update takes about 5 to 10 minutes</translation>
    </message>
    <message>
        <source>可更新固件版本号</source>
        <translation>Available firmware version</translation>
    </message>
    <message>
        <source>立即更新</source>
        <translation>Update now</translation>
    </message>
    <message>
        <source>忽略</source>
        <translation>Ignore</translation>
    </message>
    <message>
        <source>当前固件升级存在不可逆的损坏风险，请慎重更新</source>
        <translation>A firmware update carries a risk of irreversible damage. Update with care.</translation>
    </message>
    <message>
        <source>忽略本次版本</source>
        <translation>Skip this version</translation>
    </message>
    <message>
        <source>如你多次尝试更新未成功，</source>
        <translation>If the update has failed several times, </translation>
    </message>
    <message>
        <source>请联系客服</source>
        <translation>please contact customer service</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
</context>
<context>
    <name>OTAUpgradeProcessDialog</name>
    <message>
        <source>三维扫描仪当前处于升级模式中，请继续升级</source>
        <translation>The 3D scanner is in upgrade mode. Please continue the upgrade.</translation>
    </message>
    <message>
        <source>继续升级</source>
        <translation>Continue upgrade</translation>
    </message>
    <message>
        <source>三维扫描仪固件升级过程被中断，需退出当前升级重新获取固件版本</source>
        <translation>The firmware upgrade of the 3D scanner was interrupted. Leave this upgrade and check for the firmware version again.</translation>
    </message>
    <message>
        <source>退出1</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>三维扫描仪固件更新</source>
        <translation>3D Scanner Firmware Update</translation>
    </message>
    <message>
        <source>更新步骤</source>
        <translation>Update step</translation>
    </message>
    <message>
        <source>正在下载更新包，请保持网络连接，此过程预计需要1~5分钟，请等待...</source>
        <translation>Downloading the update package. Keep the network connected; this takes about 1 to 5 minutes. Please wait...</translation>
    </message>
    <message>
        <source>网络连接失败，无法完成下载。请检查是否已连接互联网？</source>
        <translation>The network connection failed and the download could not finish. Is the computer connected to the internet?</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>固件更新异常，请将扫描仪重新连接后再试</source>
        <translation>The firmware update failed. Reconnect the scanner and try again.</translation>
    </message>
    <message>
        <source>请联系客服</source>
        <translation>Please contact customer service</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>退出固件升级失败，请拔插设备后重试</source>
        <translation>Leaving the firmware upgrade failed. Unplug the device, plug it in again and retry.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>更新包已完成下载正在准备更新，请将扫描仪保持连接，此过程预计需要1~5分钟，请等待...</source>
        <translation>The update package is downloaded and the update is being prepared. Keep the scanner connected; this takes about 1 to 5 minutes. Please wait...</translation>
    </message>
    <message>
        <source>请将扫描仪保持连接，此过程预计需要1～5分钟，请等待...</source>
        <translation>Keep the scanner connected; this takes about 1 to 5 minutes. Please wait...</translation>
    </message>
    <message>
        <source>更新完成</source>
        <translation>Update complete</translation>
    </message>
    <message>
        <source>三维扫描仪已完成更新，请断开扫描仪后再次连接即可使用</source>
        <translation>The 3D scanner is updated. Disconnect the scanner and connect it again to use it.</translation>
    </message>
    <message>
        <source>退出固件升级</source>
        <translation>Leave Firmware Upgrade</translation>
    </message>
</context>
<context>
    <name>NaloVersionTipDialog</name>
    <message>
        <source>有可用更新程序，安装该更新程序？</source>
        <translation>An update is available. Install it?</translation>
    </message>
    <message>
        <source>有可用更新程序 Nalo Scan %1，安装该更新程序？</source>
        <translation>An update to Nalo Scan %1 is available. Install it?</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AttributeDialog</name>
    <message>
        <source>工程详情</source>
        <translation>Project details</translation>
    </message>
    <message>
        <source>模型数量</source>
        <translation>Models</translation>
    </message>
    <message>
        <source>文件保存地址</source>
        <translation>Saved in</translation>
    </message>
</context>
<context>
    <name>AboutDialog</name>
    <message>
        <source>关于 Nalo Scan</source>
        <translation>About Nalo Scan</translation>
    </message>
    <message>
        <source>用户协议</source>
        <translation>User agreement</translation>
    </message>
    <message>
        <source>隐私政策</source>
        <translation>Privacy policy</translation>
    </message>
    <message>
        <source>第三方模块版权信息</source>
        <translation>Third-party licences</translation>
    </message>
    <message>
        <source>检测版本更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>当前已是最新版本</source>
        <translation>Already up to date</translation>
    </message>
    <message>
        <source>版本更新</source>
        <translation>Software update</translation>
    </message>
    <message>
        <source>最新版本Nalo Scan %1，是否前往官网更新</source>
        <translation>Nalo Scan %1 is available. Go to the website to update?</translation>
    </message>
    <message>
        <source>检测失败</source>
        <translation>Check failed</translation>
    </message>
    <message>
        <source>无网络连接，无法检测最新版本</source>
        <translation>No network connection: cannot check for the latest version</translation>
    </message>
</context>
<context>
    <name>ConvertProjectDialog</name>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>获取工程中...</source>
        <translation>Reading the project...</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>空间不足</source>
        <translation>Not enough space</translation>
    </message>
    <message>
        <source>当前磁盘空间不足，请重新选择安装路径</source>
        <translation>There is not enough free disk space. Please choose another location.</translation>
    </message>
    <message>
        <source>升级失败</source>
        <translation>Upgrade failed</translation>
    </message>
    <message>
        <source>取消批量导入</source>
        <translation>Cancel import</translation>
    </message>
    <message>
        <source>取消后将会保存已导入工程，可在「打开」中继续导入工程</source>
        <translation>If you cancel, the projects already imported are kept. You can continue the import from &quot;Open&quot;.</translation>
    </message>
    <message>
        <source>继续导入</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>取消导入</source>
        <translation>Cancel import</translation>
    </message>
</context>
<context>
    <name>NaloVersionTipDialog</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>版本更新</source>
        <translation>Software update</translation>
    </message>
</context>
</TS>

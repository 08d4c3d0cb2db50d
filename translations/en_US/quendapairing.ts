<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ConnectPhoneDialog</name>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>使用验证码</source>
        <translation>Use code</translation>
    </message>
    <message>
        <source>使用二维码</source>
        <translation>Use QR code</translation>
    </message>
    <message>
        <source>继续导入1</source>
        <translation>Import another</translation>
    </message>
    <message>
        <source>结束分享</source>
        <translation>End sharing</translation>
    </message>
    <message>
        <source>工程正在传输中，点击确定将结束本次分享</source>
        <translation>A project is being transferred. Click OK to end this share.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>传输失败</source>
        <translation>Transfer failed</translation>
    </message>
    <message>
        <source>网络服务异常，请重新尝试</source>
        <translation>The network service failed. Please try again.</translation>
    </message>
    <message>
        <source>空间不足</source>
        <translation>Not enough space</translation>
    </message>
    <message>
        <source>当前路径存储空间不足，请前往“设置-默认保存路径”中更改路径或清理空间后重新尝试</source>
        <translation>There is not enough space at the current path. Change the path in "Settings - Default save path" or free some space, then try again.</translation>
    </message>
    <message>
        <source>无法获取剩余空间</source>
        <translation>Free space unknown</translation>
    </message>
    <message>
        <source>无法获取当前路径的剩余存储空间，空间不足时传输将失败</source>
        <translation>The free space at the current path cannot be read. The transfer fails if space runs out.</translation>
    </message>
    <message>
        <source>导入失败</source>
        <translation>Import failed</translation>
    </message>
    <message>
        <source>请在QUENDA输入以下验证码</source>
        <translation>Enter this code on the QUENDA</translation>
    </message>
    <message>
        <source>请在手机端Nalo Scan输入以下验证码</source>
        <translation>Enter this code in Nalo Scan on your phone</translation>
    </message>
    <message>
        <source>请使用QUENDA扫描</source>
        <translation>Scan with the QUENDA</translation>
    </message>
    <message>
        <source>请使用手机端Nalo Scan扫描</source>
        <translation>Scan with Nalo Scan on your phone</translation>
    </message>
    <message>
        <source>开始连接QUENDA</source>
        <translation>Connect to QUENDA</translation>
    </message>
    <message>
        <source>开始连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>正在从QUENDA接收工程，请勿关闭当前页面</source>
        <translation>Receiving a project from the QUENDA. Do not close this page.</translation>
    </message>
    <message>
        <source>正在从手机端接收工程，请勿关闭当前页面</source>
        <translation>Receiving a project from your phone. Do not close this page.</translation>
    </message>
    <message>
        <source>QUENDA工程已传输完成，该工程在启动页-工程列表中展示</source>
        <translation>The QUENDA project has arrived. It is shown in the project list of the start page.</translation>
    </message>
    <message>
        <source>手机端工程已传输完成，该工程在启动页-工程列表中展示</source>
        <translation>The phone project has arrived. It is shown in the project list of the start page.</translation>
    </message>
    <message>
        <source>传输中断，需重试！</source>
        <translation>The transfer was interrupted. Please try again. </translation>
    </message>
    <message>
        <source>请检查网络是否连接至同一网络</source>
        <translation>Check that both devices are on the same network.</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>传输完成</source>
        <translation>Transfer complete</translation>
    </message>
    <message>
        <source>(Windows电脑可能需要关闭Windows Defenders防火墙后进行连接)</source>
        <translation> (On Windows computers, Windows Defender Firewall may need to be turned off to connect.)</translation>
    </message>
    <message>
        <source>连接QUENDA</source>
        <translation>Connect QUENDA</translation>
    </message>
    <message>
        <source>请将QUENDA和电脑连接至同一局域网，分享模型至本电脑</source>
        <translation>Connect the QUENDA and this computer to the same local network, then share the model to this computer.</translation>
    </message>
    <message>
        <source>选择QUENDA中的工程，点击“分享”，通过验证码连接电脑。连接成功后自动开始传输，传输过程中请勿将QUENDA熄屏</source>
        <translation>Choose a project on the QUENDA, tap "Share" and connect to this computer with the code. The transfer starts once connected; keep the QUENDA's screen on while it runs.</translation>
    </message>
    <message>
        <source>连接手机端Nalo Scan</source>
        <translation>Connect Nalo Scan on your phone</translation>
    </message>
    <message>
        <source>请将手机和电脑连接至同一局域网，分享模型至本电脑</source>
        <translation>Connect your phone and this computer to the same local network, then share the model to this computer.</translation>
    </message>
    <message>
        <source>选择手机Nalo Scan中的工程，点击“分享”，通过验证码或二维码扫描连接电脑。连接成功后自动开始传输，传输过程中请勿将手机熄屏</source>
        <translation>Choose a project in Nalo Scan on your phone, tap "Share" and connect to this computer with the code or by scanning the QR code. The transfer starts once connected; keep the phone's screen on while it runs.</translation>
    </message>
    <message>
        <source>收到的工程名称无效，工程未导入</source>
        <translation>The received project's name is not valid. The project was not imported.</translation>
    </message>
    <message>
        <source>无法将收到的工程移入工程文件夹，工程未导入</source>
        <translation>The received project could not be moved into the projects folder. The project was not imported.</translation>
    </message>
    <message>
        <source>收到的文件中没有工程文件，工程未导入</source>
        <translation>The received files hold no project file. The project was not imported.</translation>
    </message>
    <message>
        <source>收到的工程无法打开，工程未导入</source>
        <translation>The received project could not be opened. The project was not imported.</translation>
    </message>
    <message>
        <source>收到的工程无法保存，工程未导入</source>
        <translation>The received project could not be saved. The project was not imported.</translation>
    </message>
</context>
</TS>

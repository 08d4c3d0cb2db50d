<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ExperienceDialog</name>
    <message>
        <source>帮助我们改进使用体验</source>
        <translation>Help us improve the user experience</translation>
    </message>
    <message>
        <source>欢迎您为我们提出宝贵的建议和意见，您留下的任何信息都将用来改善我们的软件</source>
        <translation>You are welcome to give us your valuable suggestions and opinions; everything you leave will be used to improve our software</translation>
    </message>
    <message>
        <source>立即评价</source>
        <translation>Rate now</translation>
    </message>
</context>
<context>
    <name>Feedback</name>
    <message>
        <source>问题反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>帮助我们改善您在Nalo Scan的体验</source>
        <translation>Help us improve your experience with Nalo Scan</translation>
    </message>
    <message>
        <source>请在下方留下您的想法或建议</source>
        <translation>Please leave your thoughts or suggestions below</translation>
    </message>
    <message>
        <source>联系电子邮箱</source>
        <translation>Contact e-mail</translation>
    </message>
    <message>
        <source>邮箱是我们给您反馈的唯一方式，请务必留下正确的邮箱</source>
        <translation>E-mail is the only way we can answer you; please be sure to give a correct address</translation>
    </message>
    <message>
        <source>邮箱格式错误，请输入正确邮箱</source>
        <translation>Wrong e-mail format, please enter a correct address</translation>
    </message>
    <message>
        <source>添加附件</source>
        <translation>Add attachments</translation>
    </message>
    <message>
        <source>发送日志附件</source>
        <translation>Send log files as attachments</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Image Files (*.jpg *.jpeg *.png)</source>
        <translation>Image Files (*.jpg *.jpeg *.png)</translation>
    </message>
    <message>
        <source>发送成功</source>
        <translation>Sent successfully</translation>
    </message>
    <message>
        <source>发送失败</source>
        <translation>Send failed</translation>
    </message>
    <message>
        <source>未配置反馈邮箱</source>
        <translation>No feedback mailbox is set up</translation>
    </message>
    <message>
        <source>无法连接邮件服务器</source>
        <translation>Cannot connect to the mail server</translation>
    </message>
    <message>
        <source>邮件服务器登录失败</source>
        <translation>Login to the mail server failed</translation>
    </message>
    <message>
        <source>邮件服务器未确认发送</source>
        <translation>The mail server did not confirm the mail</translation>
    </message>
    <message>
        <source>附件总大小超过限制（%1）</source>
        <translation>The attachments are larger than the limit (%1)</translation>
    </message>
    <message>
        <source>无法读取附件：%1</source>
        <translation>Cannot read the attachment: %1</translation>
    </message>
    <message>
        <source>反馈邮箱配置无效</source>
        <translation>The feedback mail settings are not valid</translation>
    </message>
</context>
</TS>

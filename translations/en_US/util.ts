<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>打开文件夹</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>%1分钟</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>不足1分钟</source>
        <translation> less than 1 min</translation>
    </message>
    <message>
        <source>没有浏览器可以打开此链接，
请将以下地址复制到浏览器中打开：</source>
        <translation>No browser could open this link.
Copy the address below into a browser:</translation>
    </message>
    <message>
        <source>无法打开链接</source>
        <translation>Cannot Open the Link</translation>
    </message>
    <message>
        <source>复制地址</source>
        <translation>Copy Address</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- Source texts that carry a number to tell two uses apart read without it;
     Wi-Fi region codes as the scanner reports them. -->
<context>
    <name>GyroCalibrateDialog</name>
    <message>
        <source>确定2</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>CN</source>
        <translation>中国</translation>
    </message>
    <message>
        <source>US</source>
        <translation>美国</translation>
    </message>
    <message>
        <source>EU</source>
        <translation>欧洲</translation>
    </message>
    <message>
        <source>JP</source>
        <translation>日本</translation>
    </message>
    <message>
        <source>KR</source>
        <translation>韩国</translation>
    </message>
    <message>
        <source>CA</source>
        <translation>加拿大</translation>
    </message>
    <message>
        <source>AU</source>
        <translation>澳大利亚</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>英国</translation>
    </message>
    <message>
        <source>IN</source>
        <translation>印度</translation>
    </message>
    <message>
        <source>SG</source>
        <translation>新加坡</translation>
    </message>
</context>
</TS>

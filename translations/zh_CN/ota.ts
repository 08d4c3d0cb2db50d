<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- Source texts that carry a number to tell two uses apart read without it. -->
<context>
    <name>OTAUpgradeProcessDialog</name>
    <message>
        <source>退出1</source>
        <translation>退出</translation>
    </message>
</context>
</TS>

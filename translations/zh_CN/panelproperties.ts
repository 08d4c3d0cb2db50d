<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- Captions of the project panel's property area that carry a number to tell them apart read without it. -->
<context>
    <name>ProjectPanel</name>
    <message>
        <source>最后修改时间1</source>
        <translation>最后修改时间</translation>
    </message>
    <message>
        <source>累计帧数1</source>
        <translation>累计帧数</translation>
    </message>
</context>
</TS>

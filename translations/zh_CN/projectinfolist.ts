<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- Source texts that carry a number to tell two uses apart read without it. -->
<context>
    <name>ProjectInfoHorizontalHeader</name>
    <message>
        <source>最后修改时间1</source>
        <translation>最后修改时间</translation>
    </message>
</context>
</TS>

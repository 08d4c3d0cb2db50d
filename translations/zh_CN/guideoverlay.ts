<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- The guide's button key that carries a number to tell it apart reads without it. -->
<context>
    <name>GuideView</name>
    <message>
        <source>完成1</source>
        <translation>完成</translation>
    </message>
</context>
</TS>

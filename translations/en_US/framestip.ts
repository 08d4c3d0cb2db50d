<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>FramesTipWidget</name>
    <message>
        <source>累计帧数</source>
        <translation>Frames</translation>
    </message>
    <message>
        <source>累计框架点</source>
        <translation>Framework points</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ShowFrameInfo</name>
    <message>
        <source>相机倾斜调节</source>
        <translation>Camera tilt</translation>
    </message>
    <message>
        <source>相机俯仰调节</source>
        <translation>Camera pitch</translation>
    </message>
    <message>
        <source>相机高度调节</source>
        <translation>Camera height</translation>
    </message>
</context>
</TS>

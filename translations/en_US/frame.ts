<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>NaloFrame</name>
    <message>
        <source>双击查看拍照图像</source>
        <translation>Double-click to view the captured image</translation>
    </message>
</context>
</TS>

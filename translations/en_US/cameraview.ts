<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CameraDataShow</name>
    <message>
        <source>点击画面进行局部测光</source>
        <translation>Click the picture to meter that area</translation>
    </message>
</context>
</TS>

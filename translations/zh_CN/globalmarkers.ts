<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- The continue-scan tip of the global-marker table is a key: its text stands here. -->
<context>
    <name>GlobalMarkerInfoTableView</name>
    <message>
        <source>全局标记点续扫提示</source>
        <translation>在该组已有全局标记点的基础上继续扫描，补充新的标记点。

注意：仅由全局标记点扫描得到的标记点支持继续扫描，由框架点文件导入的不支持；请先连接可扫描全局标记点的三维扫描仪。</translation>
    </message>
</context>
</TS>

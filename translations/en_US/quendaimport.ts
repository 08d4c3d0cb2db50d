<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>QuendaProjectImport</name>
    <message>
        <source>剩余时间</source>
        <translation>Time remaining</translation>
    </message>
    <message>
        <source>当前导入项目:</source>
        <translation>Importing: </translation>
    </message>
    <message>
        <source>已完成</source>
        <translation>done</translation>
    </message>
    <message>
        <source>工程数据导入完成，请在启动页工程列表查看</source>
        <translation>Projects imported. Find them in the start page's project list</translation>
    </message>
    <message>
        <source>加载异常，%1加载</source>
        <translation>Loading failed. %1</translation>
    </message>
    <message>
        <source>重新尝试</source>
        <translation>Try again</translation>
    </message>
    <message>
        <source>当前无工程数据</source>
        <translation>No projects on the device</translation>
    </message>
    <message>
        <source>导入成功</source>
        <translation>Imported</translation>
    </message>
    <message>
        <source>导入失败</source>
        <translation>Import failed</translation>
    </message>
    <message>
        <source>空间不足</source>
        <translation>Not enough space</translation>
    </message>
    <message>
        <source>当前路径存储空间不足，请前往“设置-默认保存路径”中更改路径或清理空间后重新尝试</source>
        <translation>Not enough space at the save path. Change the path under "Settings - Default save path" or free some space, then try again</translation>
    </message>
    <message>
        <source>导入QUENDA工程</source>
        <translation>Import QUENDA projects</translation>
    </message>
    <message>
        <source>点击确定将停止导入，已导入的数据请在启动页工程列表查看</source>
        <translation>OK stops the import. Projects already imported are in the start page's project list</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>导入工程</source>
        <translation>Import projects</translation>
    </message>
</context>
</TS>

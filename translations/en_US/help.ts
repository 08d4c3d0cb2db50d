<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>QUENDACommonProcessDialog</name>
    <message>
        <source>导入成功</source>
        <translation>Imported</translation>
    </message>
    <message>
        <source>导入失败</source>
        <translation>Import failed</translation>
    </message>
</context>
<context>
    <name>AndroidProjectManageWidget</name>
    <message>
        <source>工程数据导入完成，请在启动页工程列表查看</source>
        <translation>Projects imported. Find them in the project list of the start page.</translation>
    </message>
    <message>
        <source>当前导入项目:</source>
        <translation>Importing: </translation>
    </message>
    <message>
        <source>已完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>剩余时间</source>
        <translation>Time left</translation>
    </message>
</context>
<context>
    <name>StartPage</name>
    <message>
        <source>新建工程</source>
        <translation>New project</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
</context>
</TS>

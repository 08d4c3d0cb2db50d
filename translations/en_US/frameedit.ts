<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>FrameEditBase</name>
    <message>
        <source>保存编辑</source>
        <translation>Save Edits</translation>
    </message>
    <message>
        <source>正在保存文件，请稍等...</source>
        <translation>Saving the files, please wait...</translation>
    </message>
    <message>
        <source>删除数据失败</source>
        <translation>Failed to delete the data</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>GlobalMarkerInfoTableView</name>
    <message>
        <source>导出框架点文件</source>
        <translation>Export Framework</translation>
    </message>
    <message>
        <source>使用框架点扫描</source>
        <translation>Scan with Framework</translation>
    </message>
    <message>
        <source>全局标记点继续扫描</source>
        <translation>Continue Scanning</translation>
    </message>
    <message>
        <source>全局标记点续扫提示</source>
        <translation>Continue scanning from the global markers this set already holds to add new markers.

Note: only sets recorded by a global-marker scan can be continued; sets imported from framework-point files cannot. Connect a scanner that records global markers first.</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>错误提示</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>名称重复</source>
        <translation>Duplicate name</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>GlobalMarkerPage</name>
    <message>
        <source>全局标记点</source>
        <translation>Global Markers</translation>
    </message>
    <message>
        <source>全局标记点库</source>
        <translation>Global Markers</translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>导入框架点文件</source>
        <translation>Import Framework-Point Files</translation>
    </message>
    <message>
        <source>导出框架点文件</source>
        <translation>Export Framework-Point File</translation>
    </message>
    <message>
        <source>错误提示</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>以下文件不是有效的框架点文件，导入失败：%1</source>
        <translation>These files are not valid framework-point files and were not imported: %1</translation>
    </message>
    <message>
        <source>框架点文件无法写入，导出失败：%1</source>
        <translation>The framework-point file could not be written; the export failed: %1</translation>
    </message>
    <message>
        <source>该全局标记点没有框架点文件，导出失败</source>
        <translation>This global-marker set holds no framework-point file; the export failed</translation>
    </message>
    <message>
        <source>全局标记点复制到全局标记点库时出错，移动失败</source>
        <translation>The global markers could not be copied into the global-marker library; nothing was moved</translation>
    </message>
    <message>
        <source>框架点文件无法复制到全局标记点库，导入失败：%1</source>
        <translation>The framework file could not be copied into the global-marker library; it was not imported: %1</translation>
    </message>
</context>
</TS>

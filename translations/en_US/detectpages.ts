<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>DetectPageBase</name>
    <message>
        <source>应用成功</source>
        <translation>Applied successfully</translation>
    </message>
    <message>
        <source>应用失败</source>
        <translation>Apply failed</translation>
    </message>
    <message>
        <source>未检测到数据</source>
        <translation>No data detected</translation>
    </message>
</context>
<context>
    <name>MeshFillHolesPage</name>
    <message>
        <source>手动补洞</source>
        <translation>Fill Holes</translation>
    </message>
    <message>
        <source>补洞方式</source>
        <translation>Fill mode</translation>
    </message>
    <message>
        <source>平面</source>
        <translation>Flat</translation>
    </message>
    <message>
        <source>曲面</source>
        <translation>Curved</translation>
    </message>
    <message>
        <source>全选工具可使用</source>
        <translation>Select All (Ctrl+A) can be used</translation>
    </message>
    <message>
        <source>孔洞检测</source>
        <translation>Hole Detection</translation>
    </message>
    <message>
        <source>孔洞检测成功</source>
        <translation>Holes detected</translation>
    </message>
    <message>
        <source>孔洞检测失败</source>
        <translation>Hole detection failed</translation>
    </message>
    <message>
        <source>未检测到数据</source>
        <translation>No data detected</translation>
    </message>
    <message>
        <source>请点击绿色边缘选择孔洞</source>
        <translation>Click the green edges to select holes</translation>
    </message>
    <message>
        <source>补洞成功</source>
        <translation>Holes filled</translation>
    </message>
    <message>
        <source>补洞失败</source>
        <translation>Hole filling failed</translation>
    </message>
    <message>
        <source>请选择孔洞</source>
        <translation>Please select holes</translation>
    </message>
</context>
<context>
    <name>MeshIsolatedPage</name>
    <message>
        <source>孤立项</source>
        <translation>Isolated</translation>
    </message>
    <message>
        <source>孤立率</source>
        <translation>Isolation rate</translation>
    </message>
    <message>
        <source>孤立项检测</source>
        <translation>Isolated Item Detection</translation>
    </message>
    <message>
        <source>孤立项检测成功</source>
        <translation>Isolated items detected</translation>
    </message>
    <message>
        <source>孤立项检测失败</source>
        <translation>Isolated item detection failed</translation>
    </message>
    <message>
        <source>孤立项应用</source>
        <translation>Remove Isolated Items</translation>
    </message>
</context>
<context>
    <name>PointCloudIsolationPage</name>
    <message>
        <source>孤立项</source>
        <translation>Isolated</translation>
    </message>
    <message>
        <source>孤立率</source>
        <translation>Isolation rate</translation>
    </message>
    <message>
        <source>孤立项检测</source>
        <translation>Isolated Item Detection</translation>
    </message>
    <message>
        <source>孤立项检测成功</source>
        <translation>Isolated items detected</translation>
    </message>
    <message>
        <source>孤立项检测失败</source>
        <translation>Isolated item detection failed</translation>
    </message>
    <message>
        <source>孤立项应用</source>
        <translation>Remove Isolated Items</translation>
    </message>
</context>
<context>
    <name>PointCloudOverlapPage</name>
    <message>
        <source>重叠检测 1</source>
        <translation>Overlap</translation>
    </message>
    <message>
        <source>重叠距离（mm）</source>
        <translation>Overlap distance (mm)</translation>
    </message>
    <message>
        <source>重叠检测成功</source>
        <translation>Overlap detected</translation>
    </message>
    <message>
        <source>重叠检测失败</source>
        <translation>Overlap detection failed</translation>
    </message>
    <message>
        <source>重叠应用</source>
        <translation>Remove Overlap</translation>
    </message>
</context>
</TS>
